# Helpers over every target of a build (the program's and the fuzz build's).

# mlr_collect_targets(DIR OUT): every target of DIR's folder and below.
function(mlr_collect_targets dir out)
  get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _subdirs)
    mlr_collect_targets("${_sub}" _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# mlr_moc_headers_alone(TARGETS...): AUTOMOC of these targets runs moc on each header alone
# (cmake/moc-header-alone.in says why and when it falls back). A cold build spent several processor-minutes in moc,
# nearly all of it reading Qt's headers, and ccache doesn't cover moc.
function(mlr_moc_headers_alone)
  get_target_property(MLR_MOC Qt6::moc IMPORTED_LOCATION_RELEASE)
  if(NOT MLR_MOC)
    get_target_property(MLR_MOC Qt6::moc LOCATION)
  endif()
  set(_wrapper "${CMAKE_BINARY_DIR}/moc-header-alone")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/moc-header-alone.in" "${_wrapper}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  foreach(_target IN LISTS ARGN)
    get_target_property(_automoc ${_target} AUTOMOC)
    if(_automoc)
      set_target_properties(${_target} PROPERTIES AUTOMOC_EXECUTABLE "${_wrapper}")
    endif()
  endforeach()
endfunction()
