// Version of the module, shared by the version resource and anything that prints it.
#pragma once

#define QOR_VERSION_MAJOR 1
#define QOR_VERSION_MINOR 0
#define QOR_VERSION_PATCH 0
#define QOR_VERSION_TEXT "1.0.0"
