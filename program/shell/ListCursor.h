/*
 * ListCursor.h — the selection and the first visible row of the shell's
 * keyboard lists (the result list, 13 rows a page; the popup list, 8), and
 * how the arrow keys move them.  Paging keeps the selection's place within
 * the page where it can.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_LISTCURSOR_H
#define PROGRAM_SHELL_LISTCURSOR_H

struct ListCursor {
  int selected = 0;
  int first = 0;

  /* Each returns whether anything moved; n rows, P rows a page. */
  bool Up() {
    if (selected < 1) return false;
    --selected;
    if (selected < first) --first;
    return true;
  }
  bool Down(int n, int page) {
    if (selected >= n - 1) return false;
    ++selected;
    if (selected >= first + page) ++first;
    return Keep(n);
  }
  bool PreviousPage(int n, int page) {
    if (selected < page) {
      if (selected < 1) return false;
      selected = 0;
      first = 0;
      return Keep(n);
    }
    const int offset = selected - first;
    selected -= page;
    first -= page;
    if (first < 0) {
      first = 0;
      selected = offset;
    }
    return Keep(n);
  }
  bool NextPage(int n, int page) {
    const int last = n - 1, lastPageFirst = last - page + 1;
    if (selected + page > last) {
      if (selected >= last) return false;
      selected = last;
      first = lastPageFirst;
      return Keep(n);
    }
    const int offset = selected - first;
    selected += page;
    first += page;
    if (first > lastPageFirst) {
      first = lastPageFirst;
      selected = first + offset;
    }
    return Keep(n);
  }

 private:
  // The first visible row stays within 0 ... n - 1.
  bool Keep(int n) {
    if (first > n - 1) first = n - 1;
    if (first < 0) first = 0;
    return true;
  }
};

#endif  // PROGRAM_SHELL_LISTCURSOR_H
