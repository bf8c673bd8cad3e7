# Developer entry points. `make test` is what CI runs (see .ci/run).
PRESET ?= dev
MAKEFLAGS += --no-print-directory
QUARN_PKG := build/$(PRESET)/tools/quarn-pkg
BENCH_DIR ?= build/release
# The fastest of five repetitions is what the table reports: the machines are shared.
BENCH_ARGS ?= --benchmark_min_time=0.2 --benchmark_repetitions=5 \
              --benchmark_enable_random_interleaving=true

# python3-jsonschema checks the tool's JSON outputs against their schemas in the CLI tests.
# The Python module (on in the dev preset) builds with pybind11 against Debian's python3 and
# is tested with its numpy, pandas and pytest: none of them may come from pip.
DEPS := cmake g++ make pkg-config libgtest-dev libgmock-dev capnproto libcapnp-dev \
        libcli11-dev nlohmann-json3-dev libbenchmark-dev libxml2-dev libpng-dev \
        python3-jsonschema python3-dev pybind11-dev python3-numpy python3-pandas python3-pytest
# `make bench` times quarn-pkg's processes with it.
BENCH_DEPS := time
# Only the tests labelled `browser` need it: `make test-browser` installs and runs them,
# `make test` leaves them out (Chromium's install would eat into CI's 15 minutes).
BROWSER_DEPS := chromium
FUZZ_DEPS := clang-19 libclang-rt-19-dev
# `make fuzz` runs every fuzz target this long (seconds); `make test` runs each briefly,
# enough to load its corpus and find a fault the corpus is next to: the fuzzing that finds
# new faults is `make fuzz`, and the suite must stay well inside CI's 15 minutes.
FUZZ_SECONDS ?= 300
SMOKE_SECONDS ?= 15
FUZZ_BUILD := build/fuzz
FUZZ_TARGETS := application_read_fuzzer profile_read_fuzzer profile_report_fuzzer \
                differential_fuzzer view_fuzzer
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
FORMAT_DIRS := include src tests tools bench fuzz examples python

.PHONY: deps fuzz-deps build test test-unit test-asan test-tsan test-packager test-browser demo \
        release bench fuzz fuzz-build fuzz-smoke format clean

# Installs only what is missing, so a machine that has everything never touches apt.
define install_missing
	@missing=""; \
	for pkg in $(1); do \
	  dpkg-query -W -f='$${Status}' $$pkg 2>/dev/null | grep -q 'install ok installed' \
	    || missing="$$missing $$pkg"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive \
	    apt-get install -y --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(DEPS))

# The fuzz targets alone need clang (libFuzzer and its sanitizer runtimes).
fuzz-deps: deps
	$(call install_missing,$(FUZZ_DEPS))

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j$$(nproc)

# The ordinary suite, the same suite under ASan+UBSan and under TSan, a packager's build,
# and a short run of every fuzz target.
test: test-unit test-asan test-tsan test-packager fuzz-smoke

# The sanitizer presets build no tool, so only this preset has browser tests to leave out.
test-unit: build
	ctest --preset $(PRESET) --output-on-failure -j2 -LE browser

test-asan test-tsan: test-%: deps
	cmake --preset $*
	cmake --build --preset $* -j$$(nproc)
	ctest --preset $* --output-on-failure -j2

# A packager's plain build: the packager preset sets only RelWithDebInfo, so every option
# keeps its default and warnings are not errors. Here it leaves out the tool, which the dev
# tree builds and tests: with its CLI tests it would more than double this step's time.
# `make test-packager PACKAGER_TOOLS=ON` builds and tests all of it.
PACKAGER_TOOLS ?= OFF
test-packager: deps
	cmake --preset packager -DQUARN_PACKAGE_BUILD_TOOLS=$(PACKAGER_TOOLS)
	cmake --build --preset packager -j$$(nproc)
	ctest --preset packager --output-on-failure -j2 -LE browser

# Renders timelines in headless Chromium and checks the pictures. Chromium comes first: a
# build tree gets the browser tests only when it is configured where Chromium is installed.
test-browser: deps
	$(call install_missing,$(BROWSER_DEPS))
	$(MAKE) build
	ctest --preset $(PRESET) --output-on-failure -L browser

demo: build
	@if [ ! -x $(QUARN_PKG) ]; then \
	  echo "quarn-pkg is not built yet: $(QUARN_PKG) is missing" >&2; exit 1; \
	fi
	$(QUARN_PKG) demo

release:
	$(MAKE) test PRESET=release

# Builds the release preset's benchmarks, runs them and ends with the ratio table.
# BENCH_DIR moves the build tree; BENCH_ARGS go to quarn_bench (see bench/main.cpp).
bench: deps
	$(call install_missing,$(BENCH_DEPS))
	cmake --preset release -B $(BENCH_DIR)
	cmake --build $(BENCH_DIR) --target quarn_bench -j$$(nproc)
	$(BENCH_DIR)/bench/quarn_bench $(BENCH_ARGS)

# A tree of its own, built with clang-19, libFuzzer, ASan and UBSan; the main build stays
# on g++.
fuzz-build: fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUARN_PACKAGE_WERROR=ON -DQUARN_PACKAGE_BUILD_FUZZ=ON -DQUARN_PACKAGE_BUILD_TESTS=OFF \
	  -DQUARN_PACKAGE_BUILD_TOOLS=OFF -DQUARN_PACKAGE_BUILD_EXAMPLES=OFF -DQUARN_PACKAGE_INSTALL=OFF
	cmake --build $(FUZZ_BUILD) -j$$(nproc) --target $(FUZZ_TARGETS)

# Corpora grow in $(FUZZ_BUILD)/runs across runs; fuzz/corpus holds only the seeds.
fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_BUILD)/runs

# Two targets at a time, one per core.
fuzz-smoke: fuzz-build
	rm -rf $(FUZZ_BUILD)/smoke
	fuzz/run.sh $(FUZZ_BUILD) $(SMOKE_SECONDS) $(FUZZ_BUILD)/smoke application_read profile_read view & \
	  first=$$!; \
	  fuzz/run.sh $(FUZZ_BUILD) $(SMOKE_SECONDS) $(FUZZ_BUILD)/smoke profile_report differential; \
	  second=$$?; wait $$first && exit $$second

format:
	@command -v clang-format >/dev/null || { echo "clang-format is not installed" >&2; exit 1; }
	find $(FORMAT_DIRS) -type f \( -name '*.hpp' -o -name '*.cpp' \) -print0 2>/dev/null \
	  | xargs -0 -r clang-format -i

clean:
	rm -rf build
