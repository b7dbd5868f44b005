# Configures SOURCE afresh in BUILD with Unix Makefiles and builds TARGET
# alone. Make, unlike Ninja, knows a generated file only in the folder that
# makes it: a target using it from another folder builds only when it depends
# on the target that owns it.
file(REMOVE_RECURSE "${BUILD}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BUILD}" -G "Unix Makefiles"
          "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
          -DVELTO_TESTS=ON "-DVELTO_TEST_HOOKS=${TEST_HOOKS}"
  OUTPUT_QUIET
  RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring ${BUILD} failed")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" -j "${JOBS}" --target "${TARGET}"
  RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "a clean Makefiles build of ${TARGET} failed")
endif()
