# Installs the build into PREFIX (emptied first) and checks what a desktop looks for there.
# Run by CTest with -DBUILD_DIR -DPREFIX -DDESKTOP_FILE_VALIDATE -DAPPSTREAMCLI.

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
  message(STATUS "ok: ${ARGN}")
endfunction()

function(require path)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

# Width and height from a PNG's header (big-endian, bytes 16..23).
function(png_size file out)
  file(READ "${file}" header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING "${header}" 0 8 w)
  string(SUBSTRING "${header}" 8 8 h)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  set(${out} "${w}x${h}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}")

set(app org.tavolin.Tavolin)
require(bin/tavolin)
require(share/applications/${app}.desktop)
require(share/metainfo/${app}.metainfo.xml)
require(share/man/man1/tavolin.1)
require(share/icons/hicolor/scalable/apps/tavolin.svg)
foreach(size 16 22 24 32 48 64 128 256)
  set(png "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/tavolin.png")
  require(share/icons/hicolor/${size}x${size}/apps/tavolin.png)
  png_size("${png}" got)
  if(NOT got STREQUAL "${size}x${size}")
    message(FATAL_ERROR "${png} is ${got}, not ${size}x${size}")
  endif()
endforeach()

# The menu entry starts the installed program with the user's data folder.
file(STRINGS "${PREFIX}/share/applications/${app}.desktop" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=tavolin --user-data")
  message(FATAL_ERROR "unexpected launcher command: ${exec}")
endif()

run(${DESKTOP_FILE_VALIDATE} "${PREFIX}/share/applications/${app}.desktop")
run(${APPSTREAMCLI} validate --no-net "${PREFIX}/share/metainfo/${app}.metainfo.xml")
