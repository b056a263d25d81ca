#pragma once
// Resource names and identifiers shared by the resource script and the code.
#define CORVEL_MANIFEST_ID 1
