quoted = True
