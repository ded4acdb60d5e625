#pragma once

// The filter bar over 100,000 search results shown in a tree view: how long one keystroke
// takes (the new filter over every row, the view's relayout and repaint), key by key as a
// query is typed and erased.
void benchFilter();
