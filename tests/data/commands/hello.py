# Found on the script paths by the pythonscript test.
