#!/usr/bin/env python3
"""Executes a notebook with Debian's nbclient on the python3 kernel and fails on the first
cell that raises: the worked example in docs/ must keep running."""
import sys

import nbclient
import nbformat

notebook = nbformat.read(sys.argv[1], as_version=4)
nbclient.NotebookClient(notebook, timeout=600, kernel_name="python3").execute()
print(f"{sys.argv[1]}: {len(notebook.cells)} cells ran")
