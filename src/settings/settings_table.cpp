/*
 * Turns setting text, typed or stored, into a number or a truth by the rule, default and range of
 * its row.
 */
#include "settings/settings_table.h"

#include <string>

#include "settings/conversions.h"
#include "settings/settings_store.h"

namespace moravin {

int NumberFromText(const SettingRow& row, std::string_view text) {
    return row.clamp(NumberRule(text, row.defaultNumber));
}

int ReadNumberSetting(SettingsStore& store, const SettingRow& row) {
    int value = row.defaultNumber;
    try {
        value = NumberRule(store.ReadSetting(row.key, row.defaultText), row.defaultNumber);
    } catch (const RegistryReadError&) {
        // A value of another type reads as missing.
    }
    // GreenTime alone is left unclamped here: a stored 900 comes back as 900, not 600.
    return row.clampedOnLoad ? row.clamp(value) : value;
}

bool ReadTruthSetting(SettingsStore& store, const SettingRow& row) {
    return TruthRule(store.ReadSetting(row.key, row.defaultText));
}

}  // namespace moravin
