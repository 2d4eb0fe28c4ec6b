/*
 * Empties a project's picture data while its guide, preview and skin settings stay.
 */
#include "package/uQXJigsawProject.h"

void TQXCustomJigsawProject::ClearPictures() {
    PieceTemplates.Clear();
    Pictures.clear();
    EdgeColor = DefaultEdgeColor;
    ShadeLevel = 0;
}
