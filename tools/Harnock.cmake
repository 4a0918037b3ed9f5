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
  # Once the folder's tests are all known, picture tests included.
  get_property(scheduled DIRECTORY PROPERTY WINE_TEST_COSTS_SCHEDULED)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY WINE_TEST_COSTS_SCHEDULED TRUE)
    cmake_language(DEFER CALL apply_test_costs)
  endif()
endfunction()

# Gives each test of the current folder its COST from TEST_COSTS (entries NAME=SECONDS, set in
# tests/CMakeLists.txt): ctest starts the costliest first, so that a run on few processors does
# not end with one long suite running alone. A suite may take ten times its cost before its
# timeout ends it, and never less than WINE_TEST_FLOOR seconds: on a machine shared with other
# busy programs a long suite has run five times as long as on a quiet one, and a short one, whose
# time goes into starting Wine processes and waiting for them, thirty times and more; a hang
# still ends.
set(WINE_TEST_SLOWDOWN 10)
set(WINE_TEST_FLOOR 900)
function(apply_test_costs)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    get_test_property(${test} TIMEOUT timeout)
    if(timeout AND timeout LESS WINE_TEST_FLOOR)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${WINE_TEST_FLOOR})
    endif()
  endforeach()
  foreach(entry ${TEST_COSTS})
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 test)
    list(GET pair 1 seconds)
    if(test IN_LIST tests)
      set_tests_properties(${test} PROPERTIES COST ${seconds})
      get_test_property(${test} TIMEOUT timeout)
      math(EXPR loaded "${seconds} * ${WINE_TEST_SLOWDOWN}")
      if(timeout AND timeout LESS loaded)
        set_tests_properties(${test} PROPERTIES TIMEOUT ${loaded})
      endif()
    endif()
  endforeach()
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

# Every C++ target of the source tree, below the given folder.
function(collect_targets folder out)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    collect_targets(${child} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Appends to out the libraries whose usage requirements reach a target that links the given ones:
# those linked publicly, through every level.
function(usage_targets out)
  set(seen ${${out}})
  foreach(link ${ARGN})
    if(TARGET ${link} AND NOT link IN_LIST seen)
      list(APPEND seen ${link})
      get_target_property(interface ${link} INTERFACE_LINK_LIBRARIES)
      if(interface)
        usage_targets(seen ${interface})
      endif()
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Most of a translation unit's compile time is spent in the same headers: windows.h, the standard
# library, the MFC and ATL stand-ins, the COM support and GoogleTest. Each target with a few C++
# sources compiles them once into a precompiled header; a stand-in's headers come in only when the
# target links it, so a target gets only what it could include itself.
function(precompile_common_headers)
  set(common <windows.h> <string> <vector> <map> <memory> <algorithm> <functional>)
  set(headers_comsupp <comdef.h>)
  set(headers_atl <atlbase.h> <atlcom.h>)
  set(headers_mfc <afxwin.h> <afxcmn.h> <afxtempl.h>)
  set(headers_gtest <gtest/gtest.h>)
  collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc)$")
    list(LENGTH sources count)
    get_target_property(folder ${target} SOURCE_DIR)
    if(count LESS 3 OR NOT folder MATCHES "^${PROJECT_SOURCE_DIR}/")
      continue()
    endif()
    get_target_property(direct ${target} LINK_LIBRARIES)
    set(links ${target})
    if(direct)
      usage_targets(links ${direct})
    endif()
    set(headers ${common})
    foreach(library comsupp atl mfc gtest)
      if(library IN_LIST links)
        list(APPEND headers ${headers_${library}})
      endif()
    endforeach()
    list(TRANSFORM headers REPLACE "^<(.*)>$" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>")
    target_precompile_headers(${target} PRIVATE ${headers})
  endforeach()
endfunction()
