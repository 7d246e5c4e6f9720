# Every library comes from Debian's packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Boost 1.74 REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(AUDIO REQUIRED IMPORTED_TARGET libpulse soxr libebur128)
# CLD2 ships no pkg-config file.
find_library(CLD2_LIBRARY cld2 REQUIRED)

add_library(velmaris_deps INTERFACE)
target_link_libraries(velmaris_deps INTERFACE
  Threads::Threads fmt::fmt nlohmann_json::nlohmann_json SQLite::SQLite3
  OpenSSL::Crypto OpenSSL::SSL CURL::libcurl ZLIB::ZLIB Boost::headers
  PkgConfig::SODIUM PkgConfig::RE2 PkgConfig::ICU PkgConfig::UUID PkgConfig::AUDIO ${CLD2_LIBRARY})
target_compile_definitions(velmaris_deps INTERFACE BOOST_ASIO_NO_DEPRECATED)

if(VELMARIS_BUILD_GTK)
  pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 libnotify x11 xtst)
  add_library(velmaris_gtk_deps INTERFACE)
  target_link_libraries(velmaris_gtk_deps INTERFACE PkgConfig::GTK)
endif()
