# The package for building Tessarine plug-ins: the target Tessarine::Plugin
# (the plug-in headers, C++20) and tessarine_add_plugin(NAME SOURCES...),
# which builds a plug-in library that exports only its entry points.
#
#     find_package(TessarinePlugin REQUIRED)
#     tessarine_add_plugin(my_plugin my_plugin.cpp)
#
# Copy the resulting my_plugin.so into ~/.local/share/tessarine/plugins.
get_filename_component(_tessarine_plugin_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET Tessarine::Plugin)
    add_library(Tessarine::Plugin INTERFACE IMPORTED)
    set_target_properties(Tessarine::Plugin PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${_tessarine_plugin_prefix}/include"
        INTERFACE_COMPILE_FEATURES cxx_std_20)
endif()
unset(_tessarine_plugin_prefix)

function(tessarine_add_plugin name)
    add_library(${name} MODULE ${ARGN})
    target_link_libraries(${name} PRIVATE Tessarine::Plugin)
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()
