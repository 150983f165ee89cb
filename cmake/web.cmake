# The browser version. Under emscripten: the game with the web host, linked into the page's
# folder (index.html, tolv.js, tolv.wasm). In the native build: the tool that packs the console
# font's glyphs into that folder, the target tolv_web that runs the emscripten build, and the
# tests that play the page in headless Chromium.

if(EMSCRIPTEN)
  set(TOLV_WEB_SITE ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the page's folder is made")
  add_library(tolv_web STATIC
    ${CMAKE_SOURCE_DIR}/src/hosts/web/web_host.cpp
    ${CMAKE_SOURCE_DIR}/src/hosts/web/web_keys.cpp
    ${CMAKE_SOURCE_DIR}/src/hosts/web/glyph_file.cpp
    ${CMAKE_SOURCE_DIR}/src/hosts/window/text_picture.cpp)
  target_include_directories(tolv_web PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tolv_web PUBLIC tolv_platform)
  # ProgramExit leaves the program as an exception, from deep inside the waits.
  set(compat ${CMAKE_SOURCE_DIR}/src/hosts/web/toolchain_compat.hpp)
  # The journal and the start-up around it, as the terminal program has them.
  tolv_layer(tolv_journal hosts/journal tolv_platform)
  add_library(tolv_journal_run STATIC
    ${CMAKE_SOURCE_DIR}/src/start/journal_run.cpp
    ${CMAKE_SOURCE_DIR}/src/start/journal_files.cpp
    ${CMAKE_SOURCE_DIR}/src/start/watch_pacer.cpp)
  target_link_libraries(tolv_journal_run PUBLIC tolv_game tolv_journal)
  foreach(lib tolv_platform tolv_rules tolv_ui tolv_session tolv_screens tolv_game tolv_web
          tolv_journal tolv_journal_run)
    target_compile_options(${lib} PRIVATE -fexceptions "SHELL:-include ${compat}")
  endforeach()

  add_executable(tolv_page ${CMAKE_SOURCE_DIR}/src/start/web_main.cpp)
  target_link_libraries(tolv_page PRIVATE tolv_journal_run tolv_web)
  target_compile_options(tolv_page PRIVATE -fexceptions "SHELL:-include ${compat}")
  set(page_dir ${CMAKE_SOURCE_DIR}/src/hosts/web)
  set(page_js ${page_dir}/storage.js ${page_dir}/screen_fit.js ${page_dir}/screen_paint.js
              ${page_dir}/screen_text.js ${page_dir}/touch_pad.js ${page_dir}/room_messages.js
              ${page_dir}/page.js ${page_dir}/journal_page.js ${page_dir}/online.js)
  set(pre_js "")
  foreach(js ${page_js})
    list(APPEND pre_js "SHELL:--pre-js ${js}")
  endforeach()
  target_link_options(tolv_page PRIVATE
    -fexceptions
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sFORCE_FILESYSTEM=1 -sALLOW_MEMORY_GROWTH=1
    -sEXPORTED_FUNCTIONS=_main,_malloc,_tolv_web_key,_tolv_web_mouse,_tolv_web_quit,_tolv_web_leave,_tolv_web_replay,_tolv_web_cells,_tolv_web_drawn_look,_tolv_web_drawn_pointer,_tolv_web_text,_tolv_web_changes,_tolv_web_view,_tolv_web_view_frame,_tolv_web_view_redraw
    -sEXPORTED_RUNTIME_METHODS=ccall
    ${pre_js})
  set_target_properties(tolv_page PROPERTIES
    OUTPUT_NAME tolv SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${TOLV_WEB_SITE}
    LINK_DEPENDS "${page_js}")
  # Its own step, so a change of the page alone reaches the folder.
  add_custom_command(OUTPUT ${TOLV_WEB_SITE}/index.html
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/src/hosts/web/index.html
            ${TOLV_WEB_SITE}/index.html
    DEPENDS ${CMAKE_SOURCE_DIR}/src/hosts/web/index.html)
  add_custom_target(tolv_page_html ALL DEPENDS ${TOLV_WEB_SITE}/index.html)
  return()
endif()

set(TOLV_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(TOLV_WEB_SITE ${TOLV_WEB_DIR}/site)

if(TOLV_TESTS)
  # Browser keys as PC keys: a plain unit, tested natively.
  add_library(tolv_web_keys STATIC ${CMAKE_SOURCE_DIR}/src/hosts/web/web_keys.cpp)
  target_include_directories(tolv_web_keys PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tolv_web_keys PUBLIC tolv_platform)
  tolv_tests(web_tests hosts/web tolv_web_keys)
  # The page's scale for a window, a table of cases under plain Node.
  find_program(TOLV_NODE node)
  if(TOLV_NODE)
    add_test(NAME WebScreenFit COMMAND ${TOLV_NODE} ${CMAKE_SOURCE_DIR}/tests/web/screen_fit_test.cjs)
    # The page's reader of the game server's messages, a table of cases.
    add_test(NAME WebRoomMessages COMMAND ${TOLV_NODE} ${CMAKE_SOURCE_DIR}/tests/web/room_messages_test.cjs)
  endif()
endif()

if(NOT TOLV_WEB)
  if(TOLV_TESTS)
    foreach(test WebPage WebStorage WebScreens WebJournal WebReader WebOnline WebOnlineGame)
      add_test(NAME ${test} COMMAND sh -c
               "echo 'The browser version is switched off (-DTOLV_WEB=OFF): its test is skipped.'; exit 77")
      set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77)
    endforeach()
  endif()
  return()
endif()

find_program(TOLV_EMCMAKE emcmake)
if(NOT TOLV_EMCMAKE AND TOLV_TESTS)
  message(FATAL_ERROR "The browser version and its test need emscripten (apt-get install "
                      "emscripten); configure with -DTOLV_WEB=OFF to build and test without it.")
elseif(NOT TOLV_EMCMAKE)
  message(STATUS "No emscripten: the browser version (target tolv_web) cannot be built")
  return()
endif()

add_executable(tolv_glyph_pack ${CMAKE_SOURCE_DIR}/src/hosts/web/glyph_pack.cpp
                               ${CMAKE_SOURCE_DIR}/src/hosts/web/glyph_file.cpp)
target_link_libraries(tolv_glyph_pack PRIVATE tolv_window)

if(TOLV_TESTS)
  set(web_all ALL)
endif()
add_custom_target(tolv_web ${web_all}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TOLV_WEB_SITE}
  COMMAND $<TARGET_FILE:tolv_glyph_pack> ${TOLV_WEB_SITE}/cp437-glyphs.bin
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DBUILD=${TOLV_WEB_DIR}/build
          -DSITE=${TOLV_WEB_SITE} -DEMCMAKE=${TOLV_EMCMAKE} -DWERROR=${TOLV_WERROR}
          -P ${CMAKE_SOURCE_DIR}/cmake/web_build.cmake
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/src/hosts/web -DICONS=${TOLV_ICON_DIR}
          -DSITE=${TOLV_WEB_SITE} -P ${CMAKE_SOURCE_DIR}/cmake/web_site.cmake
  DEPENDS tolv_glyph_pack
  COMMENT "Building the browser version into ${TOLV_WEB_SITE}"
  USES_TERMINAL)
if(TARGET tolv_icons)
  add_dependencies(tolv_web tolv_icons)
endif()

if(TOLV_TESTS OR TOLV_BENCH)
  # puppeteer-core from npm drives Debian's Chromium, for the tests and the CPU benchmark; the
  # packages go into the build folder.
  set(web_node ${TOLV_WEB_DIR}/node)
  add_custom_command(OUTPUT ${web_node}/node_modules/.package-lock.json
    COMMAND ${CMAKE_COMMAND} -E make_directory ${web_node}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/tests/web/package.json
            ${CMAKE_SOURCE_DIR}/tests/web/package-lock.json ${web_node}
    COMMAND sh -c "npm ci --ignore-scripts --no-audit --no-fund --prefix '${web_node}' >/dev/null"
    DEPENDS ${CMAKE_SOURCE_DIR}/tests/web/package.json ${CMAKE_SOURCE_DIR}/tests/web/package-lock.json
    COMMENT "Installing the browser test's npm packages")
  add_custom_target(tolv_web_test_packages ${web_all}
                    DEPENDS ${web_node}/node_modules/.package-lock.json)
endif()

if(TOLV_TESTS)
  add_test(NAME WebPage COMMAND node ${CMAKE_SOURCE_DIR}/tests/web/web_page_test.cjs ${TOLV_WEB_SITE})
  # The top ten in the browser's storage: leaving the page, two windows, full and failing storage.
  add_test(NAME WebStorage COMMAND node ${CMAKE_SOURCE_DIR}/tests/web/storage_test.cjs ${TOLV_WEB_SITE})
  # Phones, tablets and desktops emulated: the fit, the pad, touch, the offline copy.
  add_test(NAME WebScreens COMMAND node ${CMAKE_SOURCE_DIR}/tests/web/screens_test.cjs ${TOLV_WEB_SITE})
  # The page's journals against the terminal program's, in tmux.
  add_test(NAME WebJournal COMMAND node ${CMAKE_SOURCE_DIR}/tests/web/journal_test.cjs
                                   ${TOLV_WEB_SITE} $<TARGET_FILE:tolv>)
  # The screen as text for assistive technology, through Chromium's accessibility tree.
  add_test(NAME WebReader COMMAND node ${CMAKE_SOURCE_DIR}/tests/web/reader_test.cjs ${TOLV_WEB_SITE})
  # A room's page against a stand-in game server (room_fake.cjs).
  add_test(NAME WebOnline COMMAND node ${CMAKE_SOURCE_DIR}/tests/web/online_test.cjs ${TOLV_WEB_SITE})
  # A game of the real server played to its end by two pages and a terminal.
  add_test(NAME WebOnlineGame COMMAND node ${CMAKE_SOURCE_DIR}/tests/web/online_game_test.cjs
                                      ${TOLV_WEB_SITE} $<TARGET_FILE:tolv>)
  set_tests_properties(WebOnlineGame PROPERTIES SKIP_RETURN_CODE 77)
  # One Chromium test at a time: the page test measures the effects' pace.
  set_tests_properties(WebPage WebStorage WebScreens WebJournal WebReader WebOnline WebOnlineGame
                       PROPERTIES ENVIRONMENT "NODE_PATH=${web_node}/node_modules" TIMEOUT 180
                       RESOURCE_LOCK chromium)
endif()
