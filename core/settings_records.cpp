/*
 * Defines both settings records, which start with their members' default values.
 */
#include "core/settings_records.h"

namespace skiffrail {

TLocalSettings LocalSettings;
TUserSettings UserSettings;

}  // namespace skiffrail
