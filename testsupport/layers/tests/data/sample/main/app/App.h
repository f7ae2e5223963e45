#pragma once
#include "main/download/ui/Dialog.h"
#include "main/browser/Browser.h"
