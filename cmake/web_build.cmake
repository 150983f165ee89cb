# Runs the emscripten build of the browser version (cmake -P, from the target tolv_web):
# configures it the first time, then builds it. Arguments: SOURCE, BUILD, SITE, EMCMAKE, WERROR.
# Debian's emscripten finds its JavaScript modules (acorn) only through NODE_PATH.
set(ENV{NODE_PATH} /usr/share/nodejs)
if(NOT EXISTS ${BUILD}/build.ninja)
  execute_process(
    COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja
            -DCMAKE_BUILD_TYPE=Release -DTOLV_WERROR=${WERROR} -DTOLV_WEB_SITE=${SITE}
    OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "configuring the emscripten build in ${BUILD} failed")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the emscripten build in ${BUILD} failed")
endif()
