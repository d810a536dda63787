# Installs the game into a fresh prefix and runs the installed copy, which must find its own
# resources there. Run with -DBUILD=<build dir> -DPREFIX=<empty folder>.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

foreach(f bin/grainfit share/grainfit/language/EN.json share/grainfit/language/JA.json
          share/grainfit/sprites/sheet.pix share/grainfit/sprites/sheet.json share/grainfit/level/level1.txt
          share/grainfit/LICENSES.md share/applications/grainfit.desktop
          share/icons/hicolor/256x256/apps/grainfit.png)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB sounds ${PREFIX}/share/grainfit/sounds/*.wav)
if(NOT sounds)
  message(FATAL_ERROR "no sound clips installed")
endif()

file(READ ${PREFIX}/share/applications/grainfit.desktop entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Grainfit" "Exec=grainfit" "Icon=grainfit" "Categories=Game;")
  string(FIND "${entry}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()
file(READ ${PREFIX}/share/icons/hicolor/256x256/apps/grainfit.png head LIMIT 24 HEX)
# PNG signature, then an IHDR of 256 x 256.
if(NOT head MATCHES "^89504e470d0a1a0a0000000d4948445200000100" OR NOT head MATCHES "00000100$")
  message(FATAL_ERROR "the icon is not a 256 x 256 PNG: ${head}")
endif()

file(WRITE ${PREFIX}/script.txt "scene\nlanguage\ntap SettingsButton\nstep 0.6\ntext SettingsTitle\nquit\n")
execute_process(COMMAND ${PREFIX}/bin/grainfit --headless --data-dir ${PREFIX}/data --language EN
                        --script ${PREFIX}/script.txt
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed game failed (${rc}): ${log}")
endif()
foreach(answer "\"scene\":\"HomeScene\"" "\"language\":\"EN\"" "\"text\":\"Settings\"")
  string(FIND "${out}" "${answer}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed game did not answer ${answer}: ${out}")
  endif()
endforeach()
string(FIND "${log}" "Resources from ${PREFIX}/share/grainfit" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed game did not use its installed resources: ${log}")
endif()
file(REMOVE_RECURSE ${PREFIX})
