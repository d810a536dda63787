# Packs the .deb and holds it to Debian's checks: lintian reports no error or warning, the programs
# sit in /usr/games and their data in /usr/share/games/grainfit. Run with -DBUILD=<build dir>
# -DOUT=<empty folder>.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND cpack --config ${BUILD}/CPackConfig.cmake -B ${OUT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB deb ${OUT}/*.deb)
if(NOT rc EQUAL 0 OR NOT deb)
  message(FATAL_ERROR "cpack failed (${rc}): ${out}")
endif()
execute_process(COMMAND lintian --fail-on error,warning ${deb}
  RESULT_VARIABLE rc OUTPUT_VARIABLE tags ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lintian finds fault (${rc}): ${tags}${log}")
endif()
execute_process(COMMAND dpkg-deb -c ${deb} OUTPUT_VARIABLE files)
foreach(f ./usr/games/grainfit ./usr/games/grainfit-db ./usr/share/games/grainfit/language/EN.json
          ./usr/share/man/man6/grainfit.6.gz ./usr/share/man/man1/grainfit-db.1.gz
          ./usr/share/doc/grainfit/copyright ./usr/share/doc/grainfit/changelog.gz)
  string(FIND "${files}" " ${f}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${f}: ${files}")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
