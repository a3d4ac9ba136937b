# tarvo_library(NAME): a static library of every .cpp of the calling folder. Files
# ending in _win.cpp are the Windows backends and are left out of this build;
# _linux.cpp files are taken.
function(tarvo_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
  if(NOT sources)
    # A folder that has no code yet still makes a library others can link.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
endfunction()
