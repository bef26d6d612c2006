/*
 * Platform.h — the whole device platform API in one include.
 * Each area's header may also be included on its own.
 */
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include "platform/Types.h"
#include "platform/Kernel.h"
#include "platform/Clock.h"
#include "platform/DevicePath.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Module.h"
#include "platform/Format.h"
#include "platform/Window.h"
#include "platform/Gdi.h"
#include "platform/Shell.h"
#include "platform/Display.h"
#include "platform/Imaging.h"
#include "platform/Serial.h"
#include "platform/DeviceDrivers.h"

#endif /* PLATFORM_PLATFORM_H */
