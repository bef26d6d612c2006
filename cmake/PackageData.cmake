# Data files of Debian packages the build reads but does not install whole
# (each package would pull a large stack): unpacked below <build>/deps at
# configure time by scripts/deb-data.sh, once per build tree.  An installed
# package's own folder is used as it is.  Where the unpacking cannot be done
# (no package lists, no network), configure stops naming the command to run.
function(corvane_package_data package folder)
  if(EXISTS "${folder}" OR EXISTS "${CMAKE_BINARY_DIR}/deps${folder}")
    return()
  endif()
  set(command "${CMAKE_SOURCE_DIR}/scripts/deb-data.sh" ${package} ${folder} "${CMAKE_BINARY_DIR}/deps")
  execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    list(JOIN command " " line)
    # A leading space keeps CMake from wrapping the line.
    message(FATAL_ERROR " ${package} could not be unpacked (no network or no package lists?); run as root, then configure again: ${line}")
  endif()
  message(STATUS "Unpacked ${folder} of ${package} into ${CMAKE_BINARY_DIR}/deps")
endfunction()

# The map symbols (CC0) the map compiler renders its icons from.
corvane_package_data(openstreetmap-carto-common /usr/share/openstreetmap-carto-common/symbols)
# The sample elevation raster elev.tif of r-cran-terra (a GPL-3 package: the
# file is only read by the terrain tests and the demo device, never compiled
# in), without installing R.
corvane_package_data(r-cran-terra /usr/lib/R/site-library/terra/ex)
