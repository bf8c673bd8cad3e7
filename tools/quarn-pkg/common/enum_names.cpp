#include "common/enum_names.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;

std::string enum_name(qp::ProfileStepKind kind) {
  switch (kind) {
    case qp::ProfileStepKind::Exchange:
      return "Exchange";
    case qp::ProfileStepKind::Compute:
      return "Compute";
    case qp::ProfileStepKind::Synchronization:
      return "Synchronization";
    case qp::ProfileStepKind::Idle:
      return "Idle";
  }
  return std::to_string(static_cast<unsigned>(kind));
}

std::string enum_name(qp::ExchangeActivityKind kind) {
  switch (kind) {
    case qp::ExchangeActivityKind::Send:
      return "Send";
    case qp::ExchangeActivityKind::Receive:
      return "Receive";
    case qp::ExchangeActivityKind::PartnerBusy:
      return "PartnerBusy";
  }
  return std::to_string(static_cast<unsigned>(kind));
}

}  // namespace quarn_pkg
