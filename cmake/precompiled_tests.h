// What every test program includes, parsed once for all of them.
#pragma once

#include "precompiled_library.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
