"""A certificate for 127.0.0.1 that no one trusts, for the peers that offer TLS."""
import os
import subprocess
import tempfile

_FOLDER = tempfile.TemporaryDirectory()


def self_signed_files():
    """Makes a key and a certificate once per process; returns their paths (certificate, key)."""
    key, cert = os.path.join(_FOLDER.name, "key.pem"), os.path.join(_FOLDER.name, "cert.pem")
    if not os.path.exists(cert):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-subj", "/CN=127.0.0.1", "-days", "1", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
    return cert, key
