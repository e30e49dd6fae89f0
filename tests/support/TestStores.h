#pragma once

// Settings stores for the tests that make one from nothing.

#include <QString>

namespace TestStores {

// A path where no file is yet, for a new store: each call names another file in one temporary
// folder, which goes when the test program ends. The test thread only.
QString freshPath();

} // namespace TestStores
