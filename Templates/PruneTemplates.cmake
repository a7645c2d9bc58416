# Run by the build (cmake -P): removes the copied template files whose source is gone, so a
# renamed or deleted page doesn't go on running from the program's template folder.
# TARGET_DIR: the copied templates; LIST_FILE: the relative names that stay, one a line.
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${LIST_FILE}" keep)
file(GLOB_RECURSE copied LIST_DIRECTORIES false RELATIVE "${TARGET_DIR}" "${TARGET_DIR}/*")
foreach(relative IN LISTS copied)
  if(NOT relative IN_LIST keep)
    file(REMOVE "${TARGET_DIR}/${relative}")
  endif()
endforeach()
