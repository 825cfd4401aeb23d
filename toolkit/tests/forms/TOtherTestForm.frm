object OtherForm: TOtherTestForm
  object Kitchen9: TKitchen
    Peer = StreamTestForm.Kitchen2
    Int = $FF
  end
end
