# Fails when a source of the tree includes a file by a path that leaves its
# folder ("../"): such an include would reach a layer above past the include
# roots that keep the layers apart.
file(GLOB_RECURSE files
  ${SOURCE_DIR}/link/* ${SOURCE_DIR}/app/* ${SOURCE_DIR}/wiring/* ${SOURCE_DIR}/chips/*
  ${SOURCE_DIR}/keyboard/* ${SOURCE_DIR}/maintenance/* ${SOURCE_DIR}/compose/*
  ${SOURCE_DIR}/sim/* ${SOURCE_DIR}/cli/*)
list(FILTER files INCLUDE REGEX "\\.(h|hpp|cpp|cc)$")
set(found "")
foreach(f ${files})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
  foreach(line ${lines})
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
    string(APPEND found "${rel}: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Includes that leave their folder:\n${found}")
endif()
list(LENGTH files n)
message(STATUS "${n} sources include nothing by a path leaving their folder")
