# The browser build (emcmake): the same game and engine over SDL2 built for emscripten, with the
# libraries scripts/web builds into GRAINFIT_WEB_DEPS. No threads, no child process, no libcurl.
set(GRAINFIT_WEB_DEPS "" CACHE PATH "Prefix of the libraries built for the web")
set(GRAINFIT_WEB_DIST "${CMAKE_BINARY_DIR}/dist" CACHE PATH "Where the page's files go")
if(NOT GRAINFIT_WEB_DEPS)
  message(FATAL_ERROR "GRAINFIT_WEB_DEPS is not set: build with scripts/web")
endif()

set(WEB_LIBS ${GRAINFIT_WEB_DEPS}/lib)
# SSE2 through wasm SIMD keeps the compositor's fast path.
add_compile_options(-msimd128 -msse2)
# Emscripten's clang warns on the coroutine header its own libc++ still ships.
add_compile_options(-Wno-deprecated-experimental-coroutine)
include_directories(SYSTEM ${GRAINFIT_WEB_DEPS}/include ${GRAINFIT_WEB_DEPS}/include/SDL2
  ${GRAINFIT_WEB_DEPS}/include/utf8cpp)

file(GLOB ENGINE_SOURCES CONFIGURE_DEPENDS
  src/platform/engine/*.cpp src/platform/render/*.cpp src/platform/services/*.cpp src/platform/services/web/*.cpp)
list(REMOVE_ITEM ENGINE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/services/Http.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/services/CurlLibrary.cpp)
add_library(grainfit_engine STATIC ${ENGINE_SOURCES})
target_include_directories(grainfit_engine PUBLIC src)
target_link_libraries(grainfit_engine PUBLIC ${WEB_LIBS}/libsqlite3.a ${WEB_LIBS}/liblz4.a ${WEB_LIBS}/libpng16.a
  ${WEB_LIBS}/libz.a)

file(GLOB GAME_SOURCES CONFIGURE_DEPENDS
  src/core/*.cpp src/board/*.cpp src/board_screens/*.cpp src/bricks/*.cpp src/bricks_screens/*.cpp src/audio/*.cpp
  src/ads/*.cpp src/online/*.cpp src/localisation/*.cpp src/menus/*.cpp)
add_library(grainfit_game STATIC ${GAME_SOURCES})
target_link_libraries(grainfit_game PUBLIC grainfit_engine)

# The own-database child has no place on the web: the page's origin is its database.
file(GLOB APP_SOURCES CONFIGURE_DEPENDS src/app/*.cpp)
list(REMOVE_ITEM APP_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/app/main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/app/Host.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/app/LocalDatabase.cpp)
add_library(grainfit_app STATIC ${APP_SOURCES})
target_link_libraries(grainfit_app PUBLIC grainfit_game)
target_compile_definitions(grainfit_app PRIVATE GRAINFIT_VERSION="${PROJECT_VERSION}")

file(GLOB SDL_SOURCES CONFIGURE_DEPENDS src/platform/render/sdl/*.cpp)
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

add_executable(grainfit src/app/main.cpp)
target_link_libraries(grainfit PRIVATE grainfit_host)
set_target_properties(grainfit PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${GRAINFIT_WEB_DIST} SUFFIX ".js")
# The frames run from emscripten's main loop; nothing blocks, so no ASYNCIFY.
# A hand-built SDL2 needs the two library functions its JavaScript calls.
target_link_options(grainfit PRIVATE -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_SOURCE_DIR}/cmake/web/library-funcs.json
  "-sEXPORTED_RUNTIME_METHODS=[\"callMain\"]"
  "SHELL:--preload-file ${CMAKE_CURRENT_SOURCE_DIR}/resources@/resources" ${WEB_FONTS})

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
