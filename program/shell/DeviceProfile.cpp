/*
 * DeviceProfile.cpp — see DeviceProfile.h.
 */
#include "DeviceProfile.h"

// Until start-up writes these, the type is unknown and IsReducedModel() false.
int g_gnssModuleKind = 0;
int g_deviceType = 0;
bool g_modelClassA = false;
bool g_modelClassB = false;
bool g_modelClassC = false;
bool g_modelClassD = false;
