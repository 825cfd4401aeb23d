# cmake -DBUILD_DIR=... -DTARGET=... -DEXPECT=<regex> -P RwCompileFailRun.cmake
# Passes when building TARGET fails with output matching EXPECT.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} compiled, but must be refused (${EXPECT})")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "${TARGET} failed for another reason than '${EXPECT}':\n${out}")
endif()
message(STATUS "${TARGET} refused as expected")
