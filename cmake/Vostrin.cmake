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

# vostrin_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest program; each test case becomes a ctest test.
function(vostrin_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE vostrin_testsupport ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_precompile_headers(${ARG_NAME} PRIVATE ${VOSTRIN_PCH_HEADERS} <gtest/gtest.h>)
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VOSTRIN_TEMPLATE_FDB=${VOSTRIN_TEMPLATE_FDB};VOSTRIN_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               TIMEOUT 300)
endfunction()
