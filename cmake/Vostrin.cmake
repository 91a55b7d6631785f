# Helpers shared by the folders' CMakeLists.
include(GoogleTest)

set(VOSTRIN_PCH_HEADERS
  <QString> <QStringList> <QVariant> <QDate> <QDateTime> <QHash> <QMap> <QList> <QObject>
  <QByteArray> <QSqlDatabase> <QSqlQuery> <QSqlError> <QSqlRecord>
  <memory> <vector> <string> <optional> <functional> <stdexcept> <cstdint>)

# vostrin_library(NAME folder SOURCES ... LIBS ...)
# Makes the static library vostrin_<folder> from the given sources.
function(vostrin_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  set(target vostrin_${ARG_NAME})
  # The folder's headers are listed too, so that moc sees a new Q_OBJECT header in an existing build.
  file(GLOB folder_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${target} STATIC ${ARG_SOURCES} ${folder_headers})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Sql ${ARG_LIBS})
  target_precompile_headers(${target} PRIVATE ${VOSTRIN_PCH_HEADERS})
endfunction()

# Every test program shares one precompiled header: a header per program cost a minute of a
# two-core build and about 150 MB of disk each. The owner links what the test programs link, so
# the header is compiled with the same definitions.
function(vostrin_test_pch_target)
  if(TARGET vostrin_test_pch)
    return()
  endif()
  set(anchor ${CMAKE_BINARY_DIR}/vostrin_test_pch_anchor.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "// The owner of the test programs' shared precompiled header.\n")
  endif()
  add_library(vostrin_test_pch OBJECT ${anchor})
  target_include_directories(vostrin_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(vostrin_test_pch PRIVATE
    Qt6::Core Qt6::Sql GTest::gtest GTest::gmock)
  target_precompile_headers(vostrin_test_pch PRIVATE ${VOSTRIN_PCH_HEADERS} <gtest/gtest.h>)
endfunction()

# vostrin_test(NAME name SOURCES ... LIBS ... [PLATFORM qpa] [TIMEOUT seconds])
# One GoogleTest program; each test case becomes a ctest test. PLATFORM is Qt's platform with its
# options (offscreen by default). TIMEOUT is how long one test case may take before ctest ends it: it
# only catches a test that hangs, so it leaves a loaded two-core machine its time (the default, 600 s,
# is about a hundred times what a test case takes on a quiet one; the heavy programs name more).
function(vostrin_test)
  cmake_parse_arguments(ARG "" "NAME;PLATFORM;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_PLATFORM)
    set(ARG_PLATFORM offscreen)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  vostrin_test_pch_target()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE vostrin_testsupport ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_precompile_headers(${ARG_NAME} REUSE_FROM vostrin_test_pch)
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${ARG_PLATFORM};VOSTRIN_TEMPLATE_FDB=${VOSTRIN_TEMPLATE_FDB};VOSTRIN_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               TIMEOUT ${ARG_TIMEOUT})
endfunction()
