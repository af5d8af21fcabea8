#pragma once
// The layers a customer chose for a document, remembered per document id
// across runs (in the preferences), and the short text the print screens show.

#include "core/pdf/pdf_layers.h"

#include <QString>

namespace vl {

// The remembered choice when it fits this document, otherwise its default.
LayerChoice rememberedLayerChoice(const QString& documentId, const DocumentLayers& layers);
// Stores the choice and the names it shows ("M, Cutting lines").
void rememberLayerChoice(const QString& documentId, const DocumentLayers& layers, const LayerChoice& choice);
// "Layers: M, Cutting lines" for a document whose layers were chosen in the
// viewer; empty when it has none (or none was ever shown).
QString layerSummaryLine(const QString& documentId);

} // namespace vl
