# The Windows resources of the programs (packaging/windows/). Every program
# of a Windows build carries its version resource, from which it reads its
# own version (the window's caption, "Soft version", --version); the window
# program also carries its icon, made here from packaging/zoltrav-jig.svg
# (rsvg-convert of librsvg2-bin, icotool of icoutils), and its manifest
# (common controls 6, per-monitor DPI awareness, no elevation).
find_program(ZJIG_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ZJIG_ICOTOOL icotool REQUIRED)

set(ZJIG_WIN_RES_DIR ${CMAKE_BINARY_DIR}/windows)
set(ZJIG_ICON ${ZJIG_WIN_RES_DIR}/zoltrav-jig.ico)
# The small sizes as bitmaps, the largest stored as PNG.
set(ZJIG_ICON_SIZES 16 20 24 32 40 48 64 256)
set(ZJIG_ICON_PNGS)
set(ZJIG_ICON_COMMANDS)
foreach(size ${ZJIG_ICON_SIZES})
  set(png ${ZJIG_WIN_RES_DIR}/icon-${size}.png)
  if(NOT size EQUAL 256)
    list(APPEND ZJIG_ICON_PNGS ${png})
  endif()
  list(APPEND ZJIG_ICON_COMMANDS
    COMMAND ${ZJIG_RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
            ${CMAKE_SOURCE_DIR}/packaging/zoltrav-jig.svg)
endforeach()
add_custom_command(
  OUTPUT ${ZJIG_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZJIG_WIN_RES_DIR}
  ${ZJIG_ICON_COMMANDS}
  COMMAND ${ZJIG_ICOTOOL} -c -o ${ZJIG_ICON} --raw=${ZJIG_WIN_RES_DIR}/icon-256.png
          ${ZJIG_ICON_PNGS}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/zoltrav-jig.svg
  VERBATIM)
add_custom_target(zjig_windows_icon DEPENDS ${ZJIG_ICON})

set(ZJIG_MANIFEST ${ZJIG_WIN_RES_DIR}/zoltrav-jig.manifest)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/zoltrav-jig.manifest.in ${ZJIG_MANIFEST} @ONLY)

# zjig_windows_resources(<target> <description> [WINDOW])
function(zjig_windows_resources target description)
  cmake_parse_arguments(R "WINDOW" "" "" ${ARGN})
  set(ZJIG_RC_NAME ${target})
  set(ZJIG_RC_FILE ${target}.exe)
  set(ZJIG_RC_DESCRIPTION ${description})
  set(ZJIG_RC_ICON ${ZJIG_ICON})
  set(ZJIG_RC_MANIFEST ${ZJIG_MANIFEST})
  if(R_WINDOW)
    set(ZJIG_RC_WINDOW 1)
  else()
    set(ZJIG_RC_WINDOW 0)
  endif()
  set(rc ${ZJIG_WIN_RES_DIR}/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_target_properties(${target} PROPERTIES ZJIG_WINDOWS_RESOURCES ON)
  if(R_WINDOW)
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
      OBJECT_DEPENDS "${ZJIG_ICON};${ZJIG_MANIFEST}")
    add_dependencies(${target} zjig_windows_icon)
  endif()
endfunction()

# Every program of the folders given that has no resources yet: the version
# resource under its own name.
function(zjig_windows_version_resources)
  foreach(dir ${ARGN})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      get_target_property(done ${t} ZJIG_WINDOWS_RESOURCES)
      if(type STREQUAL "EXECUTABLE" AND NOT done)
        zjig_windows_resources(${t} "${t}")
      endif()
    endforeach()
  endforeach()
endfunction()
