# The libraries of other projects that targets link, directly or through our own libraries,
# by the names the about panel's credits give them: read from the targets' link lines at
# configure time, so a library added to a link line is one the credits are checked for.

# The credited name of one imported library; a library not named here keeps its own name,
# so the credits check fails for it until it is credited and named here.
function(_obrelle_credited_name library out)
  if(library MATCHES "^Qt6::")
    set(name "Qt 6")
  elseif(library MATCHES "^yaml-cpp")
    set(name "yaml-cpp")
  elseif(library STREQUAL "PkgConfig::PLIST")
    set(name "libplist")
  elseif(library STREQUAL "PkgConfig::RE2")
    set(name "RE2")
  elseif(library STREQUAL "PkgConfig::LIBARCHIVE")
    set(name "libarchive")
  elseif(library MATCHES "^OpenSSL::")
    set(name "OpenSSL")
  elseif(library MATCHES "^nlohmann_json")
    set(name "nlohmann/json")
  else()
    set(name "${library}")
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# The system's own libraries, which come with the C library: no other project's.
set(_obrelle_system_libraries dl pthread m rt Threads::Threads ${CMAKE_DL_LIBS})

function(_obrelle_collect_linked target seen_var found_var)
  set(seen ${${seen_var}})
  set(found ${${found_var}})
  get_target_property(direct ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(library IN LISTS direct interface)
    # $<LINK_ONLY:x>, which a static library's private links become, names x; other
    # generator expressions (Qt's finalizers) name no library.
    string(REGEX REPLACE "^\\$<LINK_ONLY:([^$<>]+)>$" "\\1" library "${library}")
    if(NOT library OR library MATCHES "-NOTFOUND$" OR library MATCHES "^-" OR library MATCHES "\\$<"
       OR library IN_LIST seen
       OR library IN_LIST _obrelle_system_libraries)
      continue()
    endif()
    list(APPEND seen ${library})
    # Our own targets are looked into. Another project's imported target may be out of
    # scope here (find_package makes it for one folder), so any other name is a library.
    set(ours FALSE)
    if(TARGET ${library})
      get_target_property(imported ${library} IMPORTED)
      if(NOT imported)
        set(ours TRUE)
      endif()
    endif()
    if(ours)
      _obrelle_collect_linked(${library} seen found)
    else()
      _obrelle_credited_name(${library} name)
      list(APPEND found "${name}")
    endif()
  endforeach()
  set(${seen_var} ${seen} PARENT_SCOPE)
  set(${found_var} ${found} PARENT_SCOPE)
endfunction()

# out: the credited names of every library of another project that the targets link.
function(obrelle_linked_libraries out)
  set(seen ${ARGN})
  set(found)
  foreach(target IN LISTS ARGN)
    _obrelle_collect_linked(${target} seen found)
  endforeach()
  list(REMOVE_DUPLICATES found)
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
