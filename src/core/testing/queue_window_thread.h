#pragma once
// The queue window thread moved into the core library proper (the console front end runs on it).
#include "core/queue_window_thread.h"
