# Build helpers shared by every area.

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(add_subfolders)
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Every test sees the same language, formats and time zone, whatever the machine is set to.
set(WINE_TEST_LOCALE "LANG=C.UTF-8;LC_ALL=C.UTF-8;TZ=UTC")

# add_wine_test(NAME SOURCES ... [LIBS ...] [TIMEOUT seconds] [LABELS ...])
# One GoogleTest executable per area, registered as one ctest test: a Wine process start is the
# expensive part, so an area's cases share one process. The timeout ends a test that waits on a
# window nobody answers.
function(add_wine_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE testsupport ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "WINEPREFIX=${WINE_PREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;${WINE_TEST_LOCALE}")
endfunction()

# Compiles an IDL file with widl into a header, interface ids and a type library.
# idl_compile(TARGET IDL_FILE) defines TARGET as an interface library with the header on its path
# and sets TARGET_TLB to the type library's path.
function(idl_compile target idl)
  get_filename_component(base ${idl} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/idl)
  file(MAKE_DIRECTORY ${out})
  set(widl_flags -m64 -I/usr/include/wine/wine/windows -I${CMAKE_CURRENT_SOURCE_DIR}
      -L /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
  add_custom_command(
    OUTPUT ${out}/${base}.h ${out}/${base}_i.c ${out}/${base}.tlb
    COMMAND ${MINGW_WIDL} ${widl_flags} -h -o ${out}/${base}.h ${idl}
    COMMAND ${MINGW_WIDL} ${widl_flags} -u -o ${out}/${base}_i.c ${idl}
    COMMAND ${MINGW_WIDL} ${widl_flags} -t -o ${out}/${base}.tlb ${idl}
    DEPENDS ${idl}
    COMMENT "widl ${base}.idl")
  add_library(${target} STATIC ${out}/${base}_i.c ${out}/${base}.h)
  target_include_directories(${target} PUBLIC ${out})
  set(${target}_TLB ${out}/${base}.tlb PARENT_SCOPE)
endfunction()

# add_client_library(NAME OUTPUT_NAME SOURCES ... [LIBS ...] [DELAY_LOADED])
# One of the vault client's own DLLs, built into ${CLIENT_DIR} where the add-ins load it by full path.
# With DELAY_LOADED an import library for delay loading is made from the export list the linker
# writes (NAME.def): link the interface target NAME_delay, which brings delayimp along.
function(add_client_library name)
  cmake_parse_arguments(L "DELAY_LOADED" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${L_SOURCES})
  # Its plain import library stays beside it, apart from any stand-in of the same name.
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${L_OUTPUT_NAME}
    RUNTIME_OUTPUT_DIRECTORY ${CLIENT_DIR} ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${name} PRIVATE ${L_LIBS})
  if(L_DELAY_LOADED)
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${L_OUTPUT_NAME}.def)
    set(lib ${CMAKE_CURRENT_BINARY_DIR}/lib${L_OUTPUT_NAME}_delay.a)
    target_link_options(${name} PRIVATE -Wl,--output-def,${def})
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${MINGW_DLLTOOL} -d ${def} -D ${L_OUTPUT_NAME}.dll -y ${lib}
      BYPRODUCTS ${lib} ${def})
    add_library(${name}_delay INTERFACE)
    add_dependencies(${name}_delay ${name})
    target_link_libraries(${name}_delay INTERFACE ${lib} delayimp)
  endif()
endfunction()
