# The sources of each library, alike for the desktop and the browser build (cmake/Web.cmake).
file(GLOB ENGINE_SOURCES CONFIGURE_DEPENDS
  src/platform/engine/*.cpp src/platform/render/*.cpp src/platform/services/*.cpp)
file(GLOB GAME_SOURCES CONFIGURE_DEPENDS
  src/core/*.cpp src/board/*.cpp src/board_screens/*.cpp src/bricks/*.cpp src/bricks_screens/*.cpp src/audio/*.cpp
  src/ads/*.cpp src/online/*.cpp src/localisation/*.cpp src/menus/*.cpp)
file(GLOB APP_SOURCES CONFIGURE_DEPENDS src/app/*.cpp)
list(REMOVE_ITEM APP_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/app/main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/app/Host.cpp)
file(GLOB SDL_SOURCES CONFIGURE_DEPENDS src/platform/render/sdl/*.cpp)
