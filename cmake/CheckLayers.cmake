# cmake -DSOURCE_DIR=... -P CheckLayers.cmake
# Fails when a source file includes a header of a folder that is not below its own: the layers
# of ARCHITECTURE.md, lowest first. Folders of one entry are peers and do not include each other.
set(rank 0)
foreach(line
    "platform/errors platform/values" "platform/text" "platform/paths" "platform/ini platform/registry"
    "platform/sql" "platform/dataset" "platform/widgets" "skin" "messages" "common" "config" "data"
    "filters" "selection" "reports" "editor" "app" "db")
  separate_arguments(folders UNIX_COMMAND "${line}")
  foreach(folder IN LISTS folders)
    set(rank_${folder} ${rank})
    list(APPEND known ${folder})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

function(folder_of path out)
  string(REGEX MATCH "^platform/[^/]+" platform "${path}")
  if(platform)
    set(${out} "${platform}" PARENT_SCOPE)
  else()
    string(REGEX MATCH "^[^/]+" top "${path}")
    set(${out} "${top}" PARENT_SCOPE)
  endif()
endfunction()

set(faults "")
foreach(folder IN LISTS known)
  file(GLOB sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" target "${line}")
      if(NOT EXISTS "${SOURCE_DIR}/${target}")
        continue() # a generated or local header
      endif()
      folder_of("${target}" to)
      if(to STREQUAL folder OR NOT DEFINED rank_${to})
        continue()
      endif()
      if(NOT rank_${to} LESS rank_${folder})
        string(APPEND faults "  ${source} includes ${target}: ${folder} may not use ${to}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the layers (see ARCHITECTURE.md):\n${faults}")
endif()
message(STATUS "Every include goes down the layers.")
