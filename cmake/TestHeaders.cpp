// The unit that precompiles GoogleTest and GoogleMock for the test binaries
// (cmake/Modules.cmake, gh_test_headers).
