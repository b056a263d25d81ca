#pragma once
// Resource names and identifiers shared by the resource scripts of both elevated programs.
#define CORVEL_MANIFEST_ID 1
