// The boxes that choose a board's encoding and its screen size, as the
// connect dialog and the site dialog show them: their items, what they show
// and what they give. Knows nothing of the dialogs or the site file.
#pragma once

#include <QString>
#include <optional>

#include "encoding/encoding.h"
#include "sites/site_file.h"

class QComboBox;

// Big5-UAO, UTF-8 and GB18030, by their labels.
void AddEncodingChoices(QComboBox* box);
void ShowEncodingKind(QComboBox* box, EncodingKind kind);
EncodingKind EncodingKindIn(const QComboBox* box);

// 預設 80x24, fit, a few common sizes; any COLSxROWS may be typed over them.
void AddSizeChoices(QComboBox* box);
void ShowSizeChoice(QComboBox* box, const ScreenSizeChoice& size);
// The size shown; nothing when the text typed is no size.
std::optional<ScreenSizeChoice> SizeChoiceIn(const QComboBox* box);
// What to say when it is none.
QString SizeChoiceProblem();
