// The rules of choosing layers: defaults, remembered choices, radio groups,
// locked groups, the names shown.
#include "core/pdf/pdf_layers.h"

namespace vl {
namespace {

// Group indices in the order the rows show them, leaving out label rows (group -1); the radio
// rules and the names shown use this order.
QList<int> displayOrder(const DocumentLayers& layers) {
    QList<int> out;
    for (const LayerRow& row : layers.rows)
        if (row.group >= 0) out.append(row.group);
    return out;
}

// Keeps at most one member of each radio group on: the first in display order.
LayerChoice withRadioRule(const DocumentLayers& layers, LayerChoice choice, int keep = -1) {
    const QList<int> order = displayOrder(layers);
    for (const QList<int>& set : layers.radioGroups) {
        int kept = set.contains(keep) && choice.value(keep) ? keep : -1;
        for (int g : order) {
            if (!set.contains(g) || !choice[g]) continue;
            if (kept < 0) kept = g;
            else if (g != kept && !layers.groups[g].locked) choice[g] = false;
        }
    }
    return choice;
}

} // namespace

LayerChoice DocumentLayers::defaultChoice() const {
    LayerChoice choice;
    for (const LayerGroup& g : groups) choice.append(g.defaultOn);
    return choice;
}

LayerChoice DocumentLayers::validChoice(const LayerChoice& remembered) const {
    // A choice of another length, for instance one stored for a different group list, is replaced
    // whole by the defaults; a locked group always takes its default.
    if (remembered.size() != groups.size()) return defaultChoice();
    LayerChoice choice = remembered;
    for (int i = 0; i < groups.size(); ++i)
        if (groups[i].locked) choice[i] = groups[i].defaultOn;
    return withRadioRule(*this, choice);
}

LayerChoice DocumentLayers::toggled(const LayerChoice& choice, int group, bool on) const {
    LayerChoice out = validChoice(choice);
    // An out-of-range or locked group leaves the validated choice as it is. Turning a member on
    // turns the other unlocked members of each of its radio sets off; turning one off switches no
    // other member on.
    if (group < 0 || group >= groups.size() || groups[group].locked) return out;
    out[group] = on;
    if (on) {
        for (const QList<int>& set : radioGroups)
            if (set.contains(group))
                for (int other : set)
                    if (other != group && !groups[other].locked) out[other] = false;
    }
    return out;
}

LayerChoice DocumentLayers::allOn(const LayerChoice& choice) const {
    LayerChoice out = validChoice(choice);
    // The state before everything is turned on, so that a radio set keeps the member already on
    // rather than the first in display order.
    const LayerChoice before = out;
    for (int i = 0; i < groups.size(); ++i)
        if (!groups[i].locked) out[i] = true;
    // In a radio group the member already on stays the one on.
    for (const QList<int>& set : radioGroups) {
        int keep = -1;
        for (int g : displayOrder(*this))
            if (set.contains(g) && before[g]) {
                keep = g;
                break;
            }
        // No member was on: withRadioRule below keeps the first in display order, e.g. set {1, 3}
        // with order [1, 3] keeps 1.
        if (keep < 0) continue;
        for (int g : set)
            if (g != keep && !groups[g].locked) out[g] = false;
    }
    return withRadioRule(*this, out);
}

LayerChoice DocumentLayers::allOff(const LayerChoice& choice) const {
    LayerChoice out = validChoice(choice);
    for (int i = 0; i < groups.size(); ++i)
        if (!groups[i].locked) out[i] = false;
    return out;
}

QString DocumentLayers::shownNamesText(const LayerChoice& choice) const {
    QStringList names;
    for (int g : displayOrder(*this))
        if (choice.value(g)) names.append(groups[g].name);
    // choice.value gives false for a group past the choice's end, so a short choice shows fewer
    // names.
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

LayerChoice DocumentLayers::choiceFromNames(const QStringList& names, QStringList* unknown) const {
    // Starts with all off and locked groups at their defaults; every group carrying a listed name
    // is turned on (two groups sharing a name both are), and the radio rule is not applied here.
    LayerChoice choice(groups.size(), false);
    for (int i = 0; i < groups.size(); ++i)
        if (groups[i].locked) choice[i] = groups[i].defaultOn;
    for (const QString& name : names) {
        bool found = false;
        for (int i = 0; i < groups.size(); ++i)
            if (groups[i].name == name) {
                found = true;
                if (!groups[i].locked) choice[i] = true;
            }
        // Unknown names are reported only when the caller passes a list.
        if (!found && unknown) unknown->append(name);
    }
    return choice;
}

} // namespace vl
