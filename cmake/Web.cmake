# The browser build (emcmake): the same game and engine over SDL2 built for emscripten, with the
# libraries scripts/web builds into GRAINFIT_WEB_DEPS. No threads, no child process, no libcurl.
set(GRAINFIT_WEB_DEPS "" CACHE PATH "Prefix of the libraries built for the web")
set(GRAINFIT_WEB_DIST "${CMAKE_BINARY_DIR}/dist" CACHE PATH "Where the page's files go")
if(NOT GRAINFIT_WEB_DEPS)
  message(FATAL_ERROR "GRAINFIT_WEB_DEPS is not set: build with scripts/web")
endif()

set(WEB_LIBS ${GRAINFIT_WEB_DEPS}/lib)
# The game catches bad outside input at its boundaries; emscripten aborts on any throw unless
# catching is on, at compile and at link.
add_compile_options(-sDISABLE_EXCEPTION_CATCHING=0)
add_link_options(-sDISABLE_EXCEPTION_CATCHING=0)
# SSE2 through wasm SIMD keeps the compositor's fast path.
add_compile_options(-msimd128 -msse2)
# Emscripten's clang warns on the coroutine header its own libc++ still ships.
add_compile_options(-Wno-deprecated-experimental-coroutine)
include_directories(SYSTEM ${GRAINFIT_WEB_DEPS}/include ${GRAINFIT_WEB_DEPS}/include/SDL2
  ${GRAINFIT_WEB_DEPS}/include/utf8cpp)

file(GLOB WEB_SERVICE_SOURCES CONFIGURE_DEPENDS src/platform/services/web/*.cpp)
list(APPEND ENGINE_SOURCES ${WEB_SERVICE_SOURCES})
list(REMOVE_ITEM ENGINE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/services/Http.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/services/CurlLibrary.cpp)
add_library(grainfit_engine STATIC ${ENGINE_SOURCES})
target_include_directories(grainfit_engine PUBLIC src)
target_link_libraries(grainfit_engine PUBLIC ${WEB_LIBS}/libsqlite3.a ${WEB_LIBS}/liblz4.a ${WEB_LIBS}/libpng16.a
  ${WEB_LIBS}/libz.a)

add_library(grainfit_game STATIC ${GAME_SOURCES})
target_link_libraries(grainfit_game PUBLIC grainfit_engine)

# The own-database child has no place on the web: the page's origin is its database.
list(REMOVE_ITEM APP_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/app/LocalDatabase.cpp)
add_library(grainfit_app STATIC ${APP_SOURCES})
target_link_libraries(grainfit_app PUBLIC grainfit_game)
target_compile_definitions(grainfit_app PRIVATE GRAINFIT_VERSION="${PROJECT_VERSION}")

add_library(grainfit_host STATIC ${SDL_SOURCES} src/app/Host.cpp)
target_link_libraries(grainfit_host PUBLIC grainfit_app ${WEB_LIBS}/libSDL2_ttf.a ${WEB_LIBS}/libharfbuzz.a
  ${WEB_LIBS}/libfreetype.a ${WEB_LIBS}/libSDL2.a)
# The resources are packed into the page's file system at /resources.
target_compile_definitions(grainfit_host PRIVATE GRAINFIT_SOURCE_RESOURCES="/resources"
  GRAINFIT_INSTALL_RESOURCES="/resources")

# The text faces, where the desktop finds them. The CJK face is left out of the first download.
set(WEB_FONTS)
foreach(face DejaVuSans.ttf DejaVuSans-Bold.ttf)
  set(font /usr/share/fonts/truetype/dejavu/${face})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "${font} is missing: apt-get install fonts-dejavu-core")
  endif()
  list(APPEND WEB_FONTS "SHELL:--preload-file ${font}@${font}")
endforeach()

# What the first download leaves out, fetched by the page into the place the game reads it from:
# the music soon after the start, the CJK face and the flags when something needs them.
set(WEB_CJK_FACE /usr/share/fonts/truetype/wqy/wqy-microhei.ttc)
set(WEB_FLAGS /usr/share/iso-flags-png-320x240)
if(NOT EXISTS ${WEB_CJK_FACE})
  message(FATAL_ERROR "${WEB_CJK_FACE} is missing: apt-get install fonts-wqy-microhei")
endif()
if(NOT IS_DIRECTORY ${WEB_FLAGS})
  message(FATAL_ERROR "${WEB_FLAGS} is missing: apt-get install iso-flags-png-320x240")
endif()
file(GLOB WEB_MUSIC CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/music/*.wav)
file(GLOB WEB_FLAG_FILES CONFIGURE_DEPENDS ${WEB_FLAGS}/*.png)
set(WEB_LATE_ENTRIES)
set(WEB_LATE_COPIES)
set(WEB_LATE_OUTPUTS)
# One entry of the list and the copy into dist/late: FILE where the game reads it, URL under late/.
macro(web_late source file url soon)
  list(APPEND WEB_LATE_ENTRIES "    {\"file\": \"${file}\", \"url\": \"late/${url}\", \"soon\": ${soon}}")
  list(APPEND WEB_LATE_COPIES COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${GRAINFIT_WEB_DIST}/late/${url})
  list(APPEND WEB_LATE_OUTPUTS ${GRAINFIT_WEB_DIST}/late/${url})
endmacro()
foreach(music ${WEB_MUSIC})
  get_filename_component(name ${music} NAME)
  web_late(${music} /resources/music/${name} music/${name} true)
endforeach()
web_late(${WEB_CJK_FACE} ${WEB_CJK_FACE} fonts/wqy-microhei.ttc false)
foreach(flag ${WEB_FLAG_FILES})
  get_filename_component(name ${flag} NAME)
  web_late(${flag} ${WEB_FLAGS}/${name} flags/${name} false)
endforeach()
list(JOIN WEB_LATE_ENTRIES ",\n" WEB_LATE_JSON)
set(WEB_LATE_LIST ${CMAKE_BINARY_DIR}/web/late.json)
file(CONFIGURE OUTPUT ${WEB_LATE_LIST} CONTENT "{\"files\": [\n${WEB_LATE_JSON}\n]}\n")
add_custom_command(OUTPUT ${WEB_LATE_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GRAINFIT_WEB_DIST}/late/music ${GRAINFIT_WEB_DIST}/late/fonts
    ${GRAINFIT_WEB_DIST}/late/flags
  ${WEB_LATE_COPIES}
  DEPENDS ${WEB_MUSIC} ${WEB_CJK_FACE} ${WEB_FLAG_FILES}
  COMMENT "Copying the files the page fetches later")
add_custom_target(grainfit_late ALL DEPENDS ${WEB_LATE_OUTPUTS})

add_executable(grainfit src/app/main.cpp)
target_link_libraries(grainfit PRIVATE grainfit_host)
target_compile_definitions(grainfit_host PRIVATE GRAINFIT_WEB_LATE_LIST="/web/late.json")
set_target_properties(grainfit PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${GRAINFIT_WEB_DIST} SUFFIX ".js"
  LINK_DEPENDS ${WEB_LATE_LIST})
add_dependencies(grainfit grainfit_late)
# The frames run from emscripten's main loop; nothing blocks, so no ASYNCIFY.
# A hand-built SDL2 needs the two library functions its JavaScript calls.
# IDBFS keeps the data folder in the browser's IndexedDB.
target_link_options(grainfit PRIVATE -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1 -lidbfs.js
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_SOURCE_DIR}/cmake/web/library-funcs.json
  "-sEXPORTED_RUNTIME_METHODS=[\"callMain\"]"
  "SHELL:--preload-file ${CMAKE_CURRENT_SOURCE_DIR}/resources@/resources"
  "SHELL:--exclude-file ${CMAKE_CURRENT_SOURCE_DIR}/resources/music"
  "SHELL:--preload-file ${WEB_LATE_LIST}@/web/late.json" ${WEB_FONTS})

# The page's icons, drawn from the sprite sheet's logo as the desktop's is, by the same tool run
# under node.
add_executable(grainfit_appicon tools/appicon/main.cpp)
target_link_libraries(grainfit_appicon PRIVATE grainfit_host)
set_target_properties(grainfit_appicon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools SUFFIX ".js")
target_link_options(grainfit_appicon PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1 -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_SOURCE_DIR}/cmake/web/library-funcs.json)
set(WEB_ICONS)
foreach(side 192 512)
  set(icon ${GRAINFIT_WEB_DIST}/icon-${side}.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND node --no-experimental-fetch $<TARGET_FILE:grainfit_appicon> ${CMAKE_CURRENT_SOURCE_DIR}/resources ${side} ${icon}
    DEPENDS grainfit_appicon resources/sprites/sheet.json resources/sprites/sheet.pix
    COMMENT "Drawing the page's ${side} pixel icon")
  list(APPEND WEB_ICONS ${icon})
endforeach()
add_custom_target(grainfit_icons ALL DEPENDS ${WEB_ICONS})

# The HTTP service's own check, run under node by tests/web/http_check.mjs; not part of the page.
add_executable(grainfit_http_check EXCLUDE_FROM_ALL tests/web/http_check.cpp)
target_link_libraries(grainfit_http_check PRIVATE grainfit_engine)
target_include_directories(grainfit_http_check PRIVATE src)
# One file, so node loads it without fetching the wasm beside it.
target_link_options(grainfit_http_check PRIVATE -sSINGLE_FILE=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1)
set_target_properties(grainfit_http_check PROPERTIES SUFFIX ".js")

# The memory of large pictures, measured under node (bench/web_pictures.cpp); not part of the page.
add_executable(grainfit_web_pictures EXCLUDE_FROM_ALL bench/web_pictures.cpp)
target_link_libraries(grainfit_web_pictures PRIVATE grainfit_engine)
target_include_directories(grainfit_web_pictures PRIVATE src)
target_link_options(grainfit_web_pictures PRIVATE -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB)
set_target_properties(grainfit_web_pictures PROPERTIES SUFFIX ".js")

# The same game linked for node, on the machine's own files: the automation runs it headless, so
# its answers and screenshots can be held against the desktop build's. Not part of the page.
add_executable(grainfit_node src/app/main.cpp)
target_link_libraries(grainfit_node PRIVATE grainfit_host)
set_property(TARGET grainfit_node APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/web/node-pre.js)
set_target_properties(grainfit_node PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/node OUTPUT_NAME grainfit
  SUFFIX ".js")
# Compiled at once on start, so the loader never asks node's fetch for the wasm; the exit code is
# the run's.
target_link_options(grainfit_node PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
  -sWASM_ASYNC_COMPILATION=0 --pre-js ${CMAKE_CURRENT_SOURCE_DIR}/cmake/web/node-pre.js
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_SOURCE_DIR}/cmake/web/library-funcs.json)
