# Build settings: change them here or with -D on the cmake command line.
set(VELTO_VERSION "${PROJECT_VERSION}" CACHE STRING "Release version shown by the program and the page")
set(VELTO_CLOUD_ORIGIN "https://cloud.velto.example" CACHE STRING "Origin of the cloud drawing, model and update service")
set(VELTO_UPDATE_PUBKEY "" CACHE STRING "minisign public key (Base64) that signs updates; empty = updates not configured")
set(VELTO_INSTALLER_KIND "" CACHE STRING "How the update installer of this build is packaged (its manifest key suffix); empty = not recorded")
# The display tests' hooks (WebDriver automation, trust in the cloud
# stand-in's certificate); scripts/test turns them on, a default build has neither.
option(VELTO_TEST_HOOKS "Build the hooks the display tests drive the program through" OFF)
# The test programs, their tools and the benchmarks; scripts/run builds the
# program alone, so it needs none of the test packages.
option(VELTO_TESTS "Build the test programs, their tools and the benchmarks" ON)
