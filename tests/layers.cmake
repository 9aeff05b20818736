# Every source folder includes only its own headers and those of the layers
# below it, and the engine and the page readers no widget header. Every
# folder sees the whole source tree, so the compiler alone would not notice a
# step up; this script does. Run: cmake -DSRC=<src folder> -P layers.cmake
#
cmake_minimum_required(VERSION 3.25)

# Layers, lowest first: platform; imaging; controls (imaging, platform);
# sources (platform); download (sources, controls, imaging, platform); app.
set(_allowed_platform platform)
set(_allowed_imaging imaging platform)
set(_allowed_controls controls imaging platform)
set(_allowed_sources sources platform)
set(_allowed_download download sources controls imaging platform)
set(_no_widgets imaging sources)

set(_faults "")
foreach(_layer platform imaging controls sources download)
  file(GLOB_RECURSE _files "${SRC}/${_layer}/*.h" "${SRC}/${_layer}/*.cpp")
  foreach(_file IN LISTS _files)
    file(STRINGS "${_file}" _includes REGEX "^[ \t]*#[ \t]*include")
    foreach(_line IN LISTS _includes)
      if(_line MATCHES "#[ \t]*include[ \t]*\"([a-z]+)/")
        if(NOT CMAKE_MATCH_1 IN_LIST _allowed_${_layer})
          list(APPEND _faults "${_file}: ${_line}")
        endif()
      elseif(_layer IN_LIST _no_widgets AND _line MATCHES "<QtWidgets")
        list(APPEND _faults "${_file}: ${_line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_faults)
  list(JOIN _faults "\n" _text)
  message(FATAL_ERROR "Includes that reach a layer above their own:\n${_text}")
endif()
