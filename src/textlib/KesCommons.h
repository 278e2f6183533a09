// The base library's common unit: low-level routines, encodings, strings, numbers, hashes, dates, tables.
#pragma once

#include "textlib/KesCommons_Base64.h"
#include "textlib/KesCommons_Cpu.h"
#include "textlib/KesCommons_Dates.h"
#include "textlib/KesCommons_DocVariant.h"
#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_Hash.h"
#include "textlib/KesCommons_Interning.h"
#include "textlib/KesCommons_Low.h"
#include "textlib/KesCommons_Numbers.h"
#include "textlib/KesCommons_Parse.h"
#include "textlib/KesCommons_RecordSave.h"
#include "textlib/KesCommons_Strings.h"
#include "textlib/KesCommons_Tables.h"
#include "textlib/KesCommons_TypeInfo.h"
#include "textlib/KesCommons_Variant.h"
#include "textlib/KesTypes.h"
