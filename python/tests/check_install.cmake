# Installs the Python component of the build tree into a scratch prefix and imports the
# package from there with the interpreter it was built for, away from the build tree.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component python
                RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file __init__.py __init__.pyi py.typed)
  if(NOT EXISTS ${prefix}/${PY_DIR}/quarn_package/${file})
    message(FATAL_ERROR "${file} is not installed in ${prefix}/${PY_DIR}/quarn_package")
  endif()
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=PYTHONPATH PYTHONPATH=${prefix}/${PY_DIR}
          ${PYTHON} -c [=[
import sys, quarn_package as qp
assert qp.__file__.startswith(sys.argv[1]), qp.__file__
app = qp.Application(tiles=[qp.TileImage(segments=[qp.Segment(address=0x4C000, memory_size=4, data=b"ab")])])
assert qp.Application.read(app.write()) == app
print("imported from", qp.__file__)
]=] ${prefix}
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE imported)
if(NOT imported EQUAL 0)
  message(FATAL_ERROR "the installed package does not import and work")
endif()
